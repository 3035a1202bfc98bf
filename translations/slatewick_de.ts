<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>AboutWindow</name>
    <message>
        <source>Slatewick %1 (Quorrin), written and drawn by the Slatewick contributors.</source>
        <translation>Slatewick %1 (Quorrin), geschrieben und gezeichnet von den Mitwirkenden an Slatewick.</translation>
    </message>
    <message>
        <source>Reports and ideas: the project&apos;s issue tracker</source>
        <translation>Fehlerberichte und Ideen: im Issue-Tracker des Projekts</translation>
    </message>
    <message>
        <source>usage:</source>
        <translation>Bedienung:</translation>
    </message>
    <message>
        <source>1. click a button. </source>
        <translation>1. Schaltfläche anklicken. </translation>
    </message>
    <message>
        <source>2. enter a value and click ok.</source>
        <translation>2. Einen Wert eingeben und OK anklicken.</translation>
    </message>
    <message>
        <source>3. click a button which has an assigned value.</source>
        <translation>3. Schaltfläche mit Wert anklicken.</translation>
    </message>
    <message>
        <source>4. the value assigned to the button you just clicked is now in your clipboard. paste it to a desired destination.</source>
        <translation>4. Der Wert der angeklickten Schaltfläche ist jetzt in der Zwischenablage. An gewünschter Stelle einfügen.</translation>
    </message>
    <message>
        <source>5. right click a button which has an assigned value to change the value or to clear it.</source>
        <translation>5. Mit der rechten Maustaste auf eine Schaltfläche mit Wert klicken, um den Wert zu ändern oder zu löschen.</translation>
    </message>
    <message>
        <source>6. the values are kept for the next time you start the program.</source>
        <translation>6. Die Werte bleiben für den nächsten Start des Programms erhalten.</translation>
    </message>
    <message>
        <source>7. the line at the top of the window shows what is in your clipboard now.</source>
        <translation>7. Die Zeile oben im Fenster zeigt, was jetzt in der Zwischenablage ist.</translation>
    </message>
    <message>
        <source>About Slatewick</source>
        <translation>Über Slatewick</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>CaptionBar</name>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>About Slatewick</source>
        <translation>Über Slatewick</translation>
    </message>
    <message>
        <source>%1 is taken by another program.
To copy this button from anywhere, bind a key to the command:
slatewick --copy %2</source>
        <translation>%1 ist von einem anderen Programm belegt.
Um den Text dieser Schaltfläche von überall aus zu kopieren, belegen Sie eine Taste mit dem Befehl:
slatewick --copy %2</translation>
    </message>
    <message>
        <source>Shortcut: %1</source>
        <translation>Tastenkürzel: %1</translation>
    </message>
    <message>
        <source>Shortcut %1 types a character on this keyboard, so it stays the keyboard&apos;s; %2 copies this button</source>
        <translation>Das Tastenkürzel %1 gibt auf dieser Tastatur ein Zeichen ein und bleibt ihr darum überlassen; %2 kopiert den Text dieser Schaltfläche</translation>
    </message>
    <message>
        <source>Paste: %1</source>
        <translation>Einfügen: %1</translation>
    </message>
    <message>
        <source>%1 is taken by another program.
To paste this button from anywhere, bind a key to the command:
slatewick --paste %2</source>
        <translation>%1 ist von einem anderen Programm belegt.
Um den Text dieser Schaltfläche von überall aus einzufügen, belegen Sie eine Taste mit dem Befehl:
slatewick --paste %2</translation>
    </message>
    <message>
        <source>%1 types a character on this keyboard, so it stays the keyboard&apos;s.
To paste this button from anywhere, bind a key to the command:
slatewick --paste %2</source>
        <translation>%1 gibt auf dieser Tastatur ein Zeichen ein und bleibt ihr darum überlassen.
Um den Text dieser Schaltfläche von überall aus einzufügen, belegen Sie eine Taste mit dem Befehl:
slatewick --paste %2</translation>
    </message>
</context>
<context>
    <name>Paste</name>
    <message>
        <source>this desktop offers Slatewick no way to paste into another program</source>
        <translation>diese Arbeitsumgebung bietet Slatewick keinen Weg, in ein anderes Programm einzufügen</translation>
    </message>
    <message>
        <source>Slatewick&apos;s own window has the keyboard</source>
        <translation>Slatewicks eigenes Fenster hat die Tastatur</translation>
    </message>
    <message>
        <source>no window has the keyboard</source>
        <translation>kein Fenster hat die Tastatur</translation>
    </message>
    <message>
        <source>keys were held down for %1 seconds</source>
        <translation>Tasten wurden %1 Sekunden lang gedrückt gehalten</translation>
    </message>
    <message>
        <source>the desktop did not take the text onto the clipboard</source>
        <translation>die Arbeitsumgebung hat den Text nicht in die Zwischenablage übernommen</translation>
    </message>
</context>
<context>
    <name>PortalShortcuts</name>
    <message>
        <source>Copy button %1</source>
        <translation>Schaltfläche %1 kopieren</translation>
    </message>
</context>
<context>
    <name>QCommandLineParser</name>
    <message>
        <source>Usage: %1</source>
        <translation>Aufruf: %1</translation>
    </message>
    <message>
        <source>[options]</source>
        <translation>[Optionen]</translation>
    </message>
    <message>
        <source>Options:</source>
        <translation>Optionen:</translation>
    </message>
    <message>
        <source>Displays help on commandline options.</source>
        <translation>Zeigt die Hilfe zu den Befehlszeilenoptionen.</translation>
    </message>
    <message>
        <source>Displays help including Qt specific options.</source>
        <translation>Zeigt die Hilfe samt den Optionen von Qt.</translation>
    </message>
    <message>
        <source>Displays version information.</source>
        <translation>Zeigt die Versionsangaben.</translation>
    </message>
</context>
<context>
    <name>SettingsStore</name>
    <message>
        <source>Could not save to %1: %2.</source>
        <translation>Speichern in %1 nicht möglich: %2.</translation>
    </message>
    <message>
        <source>the folder %1 cannot be created (%2)</source>
        <translation>der Ordner %1 kann nicht angelegt werden (%2)</translation>
    </message>
    <message>
        <source>another program (%1, process %2) keeps the file locked</source>
        <translation>ein anderes Programm (%1, Prozess %2) hält die Datei gesperrt</translation>
    </message>
    <message>
        <source>unknown</source>
        <translation>unbekannt</translation>
    </message>
    <message>
        <source>its lock file %1 is in the way and cannot be read</source>
        <translation>ihre Sperrdatei %1 ist vorhanden, lässt sich aber nicht lesen</translation>
    </message>
    <message>
        <source>no permission to create its lock file %1</source>
        <translation>keine Berechtigung, ihre Sperrdatei %1 anzulegen</translation>
    </message>
    <message>
        <source>its lock file cannot be created</source>
        <translation>ihre Sperrdatei kann nicht angelegt werden</translation>
    </message>
    <message>
        <source>it cannot be read (%1)</source>
        <translation>sie kann nicht gelesen werden (%1)</translation>
    </message>
    <message>
        <source>the change cannot be made without disturbing its other values; look for an unclosed quotation mark in it</source>
        <translation>die Änderung ist nicht möglich, ohne ihre anderen Werte zu stören; suchen Sie darin nach einem nicht geschlossenen Anführungszeichen</translation>
    </message>
    <message>
        <source>the text holds a lone surrogate (%1), which the file cannot keep</source>
        <translation>der Text enthält ein unpaariges Surrogat (%1), das die Datei nicht aufnehmen kann</translation>
    </message>
    <message>
        <source>the file cannot keep the character %1 where the text has it</source>
        <translation>die Datei kann das Zeichen %1 an dieser Stelle des Textes nicht aufnehmen</translation>
    </message>
    <message>
        <source>another line of the file gives the same key in a section that is read first</source>
        <translation>eine andere Zeile der Datei nennt denselben Schlüssel in einem Abschnitt, der zuerst gelesen wird</translation>
    </message>
    <message>
        <source>not enough space on the disk</source>
        <translation>nicht genug Speicherplatz auf dem Datenträger</translation>
    </message>
    <message>
        <source>it is larger than %1 MiB, the most this program reads</source>
        <translation>sie ist größer als %1 MiB, mehr als dieses Programm liest</translation>
    </message>
    <message>
        <source>it is a directory, not a file</source>
        <translation>sie ist ein Ordner, keine Datei</translation>
    </message>
    <message>
        <source>it is a named pipe, not a file</source>
        <translation>sie ist eine benannte Pipe, keine Datei</translation>
    </message>
    <message>
        <source>it is a device, not a file</source>
        <translation>sie ist ein Gerät, keine Datei</translation>
    </message>
    <message>
        <source>it is not a regular file</source>
        <translation>sie ist keine gewöhnliche Datei</translation>
    </message>
    <message>
        <source>the file would grow past %1 MiB, the most this program reads</source>
        <translation>die Datei würde größer als %1 MiB werden, mehr als dieses Programm liest</translation>
    </message>
</context>
<context>
    <name>SingleInstance</name>
    <message>
        <source>Slatewick is still starting</source>
        <translation>Slatewick startet noch</translation>
    </message>
    <message>
        <source>the running Slatewick gave an answer that is not understood</source>
        <translation>das laufende Slatewick gab eine Antwort, die nicht verstanden wird</translation>
    </message>
</context>
<context>
    <name>SlotAccessibility</name>
    <message>
        <source>Clipboard, empty</source>
        <translation>Zwischenablage, leer</translation>
    </message>
    <message>
        <source>Clipboard: %1</source>
        <translation>Zwischenablage: %1</translation>
    </message>
    <message>
        <source>Button %1, empty</source>
        <translation>Schaltfläche %1, leer</translation>
    </message>
    <message>
        <source>Button %1: %2</source>
        <translation>Schaltfläche %1: %2</translation>
    </message>
    <message>
        <source>Button %1 is empty</source>
        <translation>Schaltfläche %1 ist leer</translation>
    </message>
    <message>
        <source>Pasted: %1</source>
        <translation>Eingefügt: %1</translation>
    </message>
    <message>
        <source>Copied, not pasted: %1</source>
        <translation>Kopiert, nicht eingefügt: %1</translation>
    </message>
</context>
<context>
    <name>SlotEditor</name>
    <message>
        <source>Slatewick, button %1</source>
        <translation>Slatewick, Schaltfläche %1</translation>
    </message>
    <message>
        <source>Input name to be associated to this button.</source>
        <translation>Namen für diese Schaltfläche eingeben.</translation>
    </message>
    <message>
        <source>Name:</source>
        <translation>Name:</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>The text for button %1 was not saved.

%2</source>
        <translation>Der Text für Schaltfläche %1 wurde nicht gespeichert.

%2</translation>
    </message>
    <message>
        <source>Nothing pasted: a button holds %1 characters at most.</source>
        <translation>Nichts eingefügt: höchstens %1 Zeichen je Schaltfläche.</translation>
    </message>
    <message>
        <source>Pasted in part: a button holds %1 characters at most.</source>
        <translation>Gekürzt eingefügt: höchstens %1 Zeichen je Schaltfläche.</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>Slatewick: button %1 is empty
</source>
        <translation>Slatewick: Schaltfläche %1 ist leer
</translation>
    </message>
    <message>
        <source>Slatewick: button %1 was not copied: close the editor or the about window of Slatewick first
</source>
        <translation>Slatewick: Schaltfläche %1 wurde nicht kopiert: Schließen Sie zuerst den Editor oder das Info-Fenster von Slatewick
</translation>
    </message>
    <message>
        <source>Slatewick: %1
Try &quot;slatewick --help&quot; for the options.
</source>
        <translation>Slatewick: %1
„slatewick --help“ nennt die Optionen.
</translation>
    </message>
    <message>
        <source>Slatewick: --copy takes a button number from 1 to %1, not &quot;%2&quot;
</source>
        <translation>Slatewick: --copy erwartet eine Schaltflächennummer von 1 bis %1, nicht „%2“
</translation>
    </message>
    <message>
        <source>Slatewick: unexpected argument &quot;%1&quot;
</source>
        <translation>Slatewick: unerwartetes Argument „%1“
</translation>
    </message>
    <message>
        <source>Slatewick: another Slatewick is running but does not answer
</source>
        <translation>Slatewick: ein anderes Slatewick läuft, antwortet aber nicht
</translation>
    </message>
    <message>
        <source>Put the text of button N (1 to 8) on the clipboard, through the running Slatewick, which is started if none runs.</source>
        <translation>Legt den Text der Schaltfläche N (1 bis 8) in die Zwischenablage, über das laufende Slatewick, das gestartet wird, wenn keines läuft.</translation>
    </message>
    <message>
        <source>Eight texts on eight buttons, one click to the clipboard. A second start brings the running window to the front.</source>
        <translation>Acht Texte auf acht Schaltflächen, ein Klick bis in die Zwischenablage. Ein zweiter Start holt das laufende Fenster nach vorn.</translation>
    </message>
    <message>
        <source>Put the text of button N (1 to 8) on the clipboard as --copy does, and paste it into the program that has the keyboard.</source>
        <translation>Legt den Text der Schaltfläche N (1 bis 8) wie --copy in die Zwischenablage und fügt ihn in das Programm ein, das die Tastatur hat.</translation>
    </message>
    <message>
        <source>Slatewick: --paste takes a button number from 1 to %1, not &quot;%2&quot;
</source>
        <translation>Slatewick: --paste erwartet eine Schaltflächennummer von 1 bis %1, nicht „%2“
</translation>
    </message>
    <message>
        <source>button %1 is on the clipboard but was not pasted: %2</source>
        <translation>Schaltfläche %1 ist in der Zwischenablage, wurde aber nicht eingefügt: %2</translation>
    </message>
</context>
</TS>
