<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR">
<context>
    <name>AboutWindow</name>
    <message>
        <source>Slatewick %1 (Quorrin), written and drawn by the Slatewick contributors.</source>
        <translation>Slatewick %1 (Quorrin), écrit et dessiné par les contributeurs de Slatewick.</translation>
    </message>
    <message>
        <source>Reports and ideas: the project&apos;s issue tracker</source>
        <translation>Signalements et idées&#xa0;: le suivi des tickets du projet</translation>
    </message>
    <message>
        <source>usage:</source>
        <translation>Utilisation&#xa0;:</translation>
    </message>
    <message>
        <source>1. click a button. </source>
        <translation>1. Cliquez sur un bouton. </translation>
    </message>
    <message>
        <source>2. enter a value and click ok.</source>
        <translation>2. Saisissez une valeur et cliquez sur OK.</translation>
    </message>
    <message>
        <source>3. click a button which has an assigned value.</source>
        <translation>3. Cliquez sur un bouton qui a une valeur.</translation>
    </message>
    <message>
        <source>4. the value assigned to the button you just clicked is now in your clipboard. paste it to a desired destination.</source>
        <translation>4. La valeur du bouton cliqué est maintenant dans le presse-papiers. Collez-la où vous voulez.</translation>
    </message>
    <message>
        <source>5. right click a button which has an assigned value to change the value or to clear it.</source>
        <translation>5. Cliquez avec le bouton droit sur un bouton qui a une valeur pour la modifier ou l&apos;effacer.</translation>
    </message>
    <message>
        <source>6. the values are kept for the next time you start the program.</source>
        <translation>6. Les valeurs sont conservées pour le prochain lancement du programme.</translation>
    </message>
    <message>
        <source>7. the line at the top of the window shows what is in your clipboard now.</source>
        <translation>7. La ligne en haut de la fenêtre montre ce que contient le presse-papiers.</translation>
    </message>
    <message>
        <source>About Slatewick</source>
        <translation>À propos de Slatewick</translation>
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
        <translation>Fermer</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>About Slatewick</source>
        <translation>À propos de Slatewick</translation>
    </message>
    <message>
        <source>%1 is taken by another program.
To copy this button from anywhere, bind a key to the command:
slatewick --copy %2</source>
        <translation>%1 est déjà utilisé par un autre programme.
Pour copier le texte de ce bouton depuis n&apos;importe où, associez une touche à la commande&#xa0;:
slatewick --copy %2</translation>
    </message>
    <message>
        <source>Shortcut: %1</source>
        <translation>Raccourci&#xa0;: %1</translation>
    </message>
    <message>
        <source>Shortcut %1 types a character on this keyboard, so it stays the keyboard&apos;s; %2 copies this button</source>
        <translation>Le raccourci %1 tape un caractère sur ce clavier, il lui est donc laissé&#xa0;; %2 copie le texte de ce bouton</translation>
    </message>
    <message>
        <source>Paste: %1</source>
        <translation>Coller&#xa0;: %1</translation>
    </message>
    <message>
        <source>%1 is taken by another program.
To paste this button from anywhere, bind a key to the command:
slatewick --paste %2</source>
        <translation>%1 est déjà utilisé par un autre programme.
Pour coller le texte de ce bouton depuis n&apos;importe où, associez une touche à la commande&#xa0;:
slatewick --paste %2</translation>
    </message>
    <message>
        <source>%1 types a character on this keyboard, so it stays the keyboard&apos;s.
To paste this button from anywhere, bind a key to the command:
slatewick --paste %2</source>
        <translation>%1 tape un caractère sur ce clavier, il lui est donc laissé.
Pour coller le texte de ce bouton depuis n&apos;importe où, associez une touche à la commande&#xa0;:
slatewick --paste %2</translation>
    </message>
</context>
<context>
    <name>Paste</name>
    <message>
        <source>this desktop offers Slatewick no way to paste into another program</source>
        <translation>ce bureau n&apos;offre à Slatewick aucun moyen de coller dans un autre programme</translation>
    </message>
    <message>
        <source>Slatewick&apos;s own window has the keyboard</source>
        <translation>la fenêtre de Slatewick elle-même a le clavier</translation>
    </message>
    <message>
        <source>no window has the keyboard</source>
        <translation>aucune fenêtre n&apos;a le clavier</translation>
    </message>
    <message>
        <source>keys were held down for %1 seconds</source>
        <translation>des touches sont restées enfoncées %1&#xa0;secondes</translation>
    </message>
    <message>
        <source>the desktop did not take the text onto the clipboard</source>
        <translation>le bureau n&apos;a pas accepté le texte dans le presse-papiers</translation>
    </message>
</context>
<context>
    <name>PortalShortcuts</name>
    <message>
        <source>Copy button %1</source>
        <translation>Copier le bouton %1</translation>
    </message>
</context>
<context>
    <name>QCommandLineParser</name>
    <message>
        <source>Usage: %1</source>
        <translation>Utilisation&#xa0;: %1</translation>
    </message>
    <message>
        <source>[options]</source>
        <translation>[options]</translation>
    </message>
    <message>
        <source>Options:</source>
        <translation>Options&#xa0;:</translation>
    </message>
    <message>
        <source>Displays help on commandline options.</source>
        <translation>Affiche l&apos;aide sur les options de la ligne de commande.</translation>
    </message>
    <message>
        <source>Displays help including Qt specific options.</source>
        <translation>Affiche l&apos;aide, options propres à Qt comprises.</translation>
    </message>
    <message>
        <source>Displays version information.</source>
        <translation>Affiche les informations de version.</translation>
    </message>
</context>
<context>
    <name>SettingsStore</name>
    <message>
        <source>Could not save to %1: %2.</source>
        <translation>Impossible d&apos;enregistrer dans %1&#xa0;: %2.</translation>
    </message>
    <message>
        <source>the folder %1 cannot be created (%2)</source>
        <translation>le dossier %1 ne peut pas être créé (%2)</translation>
    </message>
    <message>
        <source>another program (%1, process %2) keeps the file locked</source>
        <translation>un autre programme (%1, processus %2) garde le fichier verrouillé</translation>
    </message>
    <message>
        <source>unknown</source>
        <translation>inconnu</translation>
    </message>
    <message>
        <source>its lock file %1 is in the way and cannot be read</source>
        <translation>son fichier de verrouillage %1 existe déjà et ne peut pas être lu</translation>
    </message>
    <message>
        <source>no permission to create its lock file %1</source>
        <translation>pas le droit de créer son fichier de verrouillage %1</translation>
    </message>
    <message>
        <source>its lock file cannot be created</source>
        <translation>son fichier de verrouillage ne peut pas être créé</translation>
    </message>
    <message>
        <source>it cannot be read (%1)</source>
        <translation>il ne peut pas être lu (%1)</translation>
    </message>
    <message>
        <source>the change cannot be made without disturbing its other values; look for an unclosed quotation mark in it</source>
        <translation>la modification est impossible sans toucher à ses autres valeurs&#xa0;; cherchez-y un guillemet non fermé</translation>
    </message>
    <message>
        <source>the text holds a lone surrogate (%1), which the file cannot keep</source>
        <translation>le texte contient un substitut isolé (%1), que le fichier ne peut pas garder</translation>
    </message>
    <message>
        <source>the file cannot keep the character %1 where the text has it</source>
        <translation>le fichier ne peut pas garder le caractère %1 à cet endroit du texte</translation>
    </message>
    <message>
        <source>another line of the file gives the same key in a section that is read first</source>
        <translation>une autre ligne du fichier donne la même clé dans une section lue en premier</translation>
    </message>
    <message>
        <source>not enough space on the disk</source>
        <translation>pas assez de place sur le disque</translation>
    </message>
    <message>
        <source>it is larger than %1 MiB, the most this program reads</source>
        <translation>il dépasse %1 Mio, la taille maximale que ce programme lit</translation>
    </message>
    <message>
        <source>it is a directory, not a file</source>
        <translation>c&apos;est un dossier, pas un fichier</translation>
    </message>
    <message>
        <source>it is a named pipe, not a file</source>
        <translation>c&apos;est un tube nommé, pas un fichier</translation>
    </message>
    <message>
        <source>it is a device, not a file</source>
        <translation>c&apos;est un périphérique, pas un fichier</translation>
    </message>
    <message>
        <source>it is not a regular file</source>
        <translation>ce n&apos;est pas un fichier ordinaire</translation>
    </message>
    <message>
        <source>the file would grow past %1 MiB, the most this program reads</source>
        <translation>le fichier dépasserait %1 Mio, la taille maximale que ce programme lit</translation>
    </message>
</context>
<context>
    <name>SingleInstance</name>
    <message>
        <source>Slatewick is still starting</source>
        <translation>Slatewick est encore en train de démarrer</translation>
    </message>
    <message>
        <source>the running Slatewick gave an answer that is not understood</source>
        <translation>le Slatewick en cours d&apos;exécution a donné une réponse incompréhensible</translation>
    </message>
</context>
<context>
    <name>SlotAccessibility</name>
    <message>
        <source>Clipboard, empty</source>
        <translation>Presse-papiers, vide</translation>
    </message>
    <message>
        <source>Clipboard: %1</source>
        <translation>Presse-papiers&#xa0;: %1</translation>
    </message>
    <message>
        <source>Button %1, empty</source>
        <translation>Bouton %1, vide</translation>
    </message>
    <message>
        <source>Button %1: %2</source>
        <translation>Bouton %1&#xa0;: %2</translation>
    </message>
    <message>
        <source>Button %1 is empty</source>
        <translation>Le bouton %1 est vide</translation>
    </message>
    <message>
        <source>Pasted: %1</source>
        <translation>Collé&#xa0;: %1</translation>
    </message>
    <message>
        <source>Copied, not pasted: %1</source>
        <translation>Copié, pas collé&#xa0;: %1</translation>
    </message>
</context>
<context>
    <name>SlotEditor</name>
    <message>
        <source>Slatewick, button %1</source>
        <translation>Slatewick, bouton %1</translation>
    </message>
    <message>
        <source>Input name to be associated to this button.</source>
        <translation>Saisissez le nom à associer à ce bouton.</translation>
    </message>
    <message>
        <source>Name:</source>
        <translation>Nom&#xa0;:</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>The text for button %1 was not saved.

%2</source>
        <translation>Le texte du bouton %1 n&apos;a pas été enregistré.

%2</translation>
    </message>
    <message>
        <source>Nothing pasted: a button holds %1 characters at most.</source>
        <translation>Rien n&apos;a été collé&#xa0;: %1 caractères au plus par bouton.</translation>
    </message>
    <message>
        <source>Pasted in part: a button holds %1 characters at most.</source>
        <translation>Collé en partie&#xa0;: %1 caractères au plus par bouton.</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>Slatewick: button %1 is empty
</source>
        <translation>Slatewick&#xa0;: le bouton %1 est vide
</translation>
    </message>
    <message>
        <source>Slatewick: button %1 was not copied: close the editor or the about window of Slatewick first
</source>
        <translation>Slatewick&#xa0;: le bouton %1 n&apos;a pas été copié&#xa0;: fermez d&apos;abord l&apos;éditeur ou la fenêtre «&#xa0;À propos&#xa0;» de Slatewick
</translation>
    </message>
    <message>
        <source>Slatewick: %1
Try &quot;slatewick --help&quot; for the options.
</source>
        <translation>Slatewick&#xa0;: %1
Essayez «&#xa0;slatewick --help&#xa0;» pour voir les options.
</translation>
    </message>
    <message>
        <source>Slatewick: --copy takes a button number from 1 to %1, not &quot;%2&quot;
</source>
        <translation>Slatewick&#xa0;: --copy attend un numéro de bouton de 1 à %1, pas «&#xa0;%2&#xa0;»
</translation>
    </message>
    <message>
        <source>Slatewick: unexpected argument &quot;%1&quot;
</source>
        <translation>Slatewick&#xa0;: argument inattendu «&#xa0;%1&#xa0;»
</translation>
    </message>
    <message>
        <source>Slatewick: another Slatewick is running but does not answer
</source>
        <translation>Slatewick&#xa0;: un autre Slatewick s&apos;exécute mais ne répond pas
</translation>
    </message>
    <message>
        <source>Put the text of button N (1 to 8) on the clipboard, through the running Slatewick, which is started if none runs.</source>
        <translation>Place le texte du bouton N (1 à 8) dans le presse-papiers, par le Slatewick en cours d&apos;exécution, lancé s&apos;il n&apos;y en a aucun.</translation>
    </message>
    <message>
        <source>Eight texts on eight buttons, one click to the clipboard. A second start brings the running window to the front.</source>
        <translation>Huit textes sur huit boutons, un clic vers le presse-papiers. Un second lancement ramène la fenêtre ouverte au premier plan.</translation>
    </message>
    <message>
        <source>Put the text of button N (1 to 8) on the clipboard as --copy does, and paste it into the program that has the keyboard.</source>
        <translation>Place le texte du bouton N (1 à 8) dans le presse-papiers comme --copy, et le colle dans le programme qui a le clavier.</translation>
    </message>
    <message>
        <source>Slatewick: --paste takes a button number from 1 to %1, not &quot;%2&quot;
</source>
        <translation>Slatewick&#xa0;: --paste attend un numéro de bouton de 1 à %1, pas «&#xa0;%2&#xa0;»
</translation>
    </message>
    <message>
        <source>button %1 is on the clipboard but was not pasted: %2</source>
        <translation>le bouton %1 est dans le presse-papiers mais n&apos;a pas été collé&#xa0;: %2</translation>
    </message>
</context>
</TS>
