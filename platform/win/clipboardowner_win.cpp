/*
 * Pings the clipboard owner's window with WM_NULL; a failed or timed-out send counts as no answer.
 */
#include "clipboardowner_win.h"

#include <windows.h>

bool ClipboardOwner::answers()
{
    HWND owner = GetClipboardOwner();
    if (!owner)
        return true;
    DWORD_PTR result = 0;
    return SendMessageTimeoutW(owner, WM_NULL, 0, 0, SMTO_ABORTIFHUNG | SMTO_BLOCK, 250, &result) !=
           0;
}
