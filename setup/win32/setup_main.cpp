// The setup launcher: a dialog that lists the installer languages of the package beside it,
// preselects the system's language, and on OK starts that language's installer for the
// running system's bitness. The decisions live in core/launcher; this file is the dialog.
#include "setup_resources.h"
#include "win32_system.h"

#include <windows.h>

#include <commctrl.h>

#include <string>
#include <vector>

namespace {

// LoadStringW copies at most 1023 characters plus a terminator; a longer string is cut.
constexpr int kStringSize = 1024;

std::wstring LoadText(int id) {
    wchar_t text[kStringSize] = {};
    int length = LoadStringW(GetModuleHandleW(nullptr), static_cast<UINT>(id), text, kStringSize);
    // A missing string makes LoadStringW return 0, which gives an empty text, so the entry or
    // label shows empty.
    return std::wstring(text, length > 0 ? static_cast<size_t>(length) : 0);
}

// Valid only once WM_INITDIALOG has stored the pointer in DWLP_USER; the pointer belongs to
// wWinMain's Win32System, which outlives the dialog.
SetupSystem& SystemOf(HWND dialog) {
    return *reinterpret_cast<SetupSystem*>(GetWindowLongPtrW(dialog, DWLP_USER));
}

HWND LanguageBox(HWND dialog) {
    return GetDlgItem(dialog, IDC_LANGUAGE);
}

// Without a parent, the dialog is centred on the display's resolution: a 300x200 dialog on a
// 1024x768 screen lands at (1024 - 300) / 2 = 362 and (768 - 200) / 2 = 284.
void SetupCenterWindow(HWND dialog) {
    RECT window;
    GetWindowRect(dialog, &window);
    RECT outer = {};
    if (HWND parent = GetParent(dialog)) {
        GetWindowRect(parent, &outer);
    } else if (HDC display = CreateDCW(L"DISPLAY", nullptr, nullptr, nullptr)) {
        outer.right = GetDeviceCaps(display, HORZRES);
        outer.bottom = GetDeviceCaps(display, VERTRES);
        DeleteDC(display);
    }
    int width = window.right - window.left;
    int height = window.bottom - window.top;
    int left = (outer.right - outer.left - width) / 2 + outer.left;
    int top = (outer.bottom - outer.top - height) / 2 + outer.top;
    MoveWindow(dialog, left, top, width, height, TRUE);
}

// Maps a language id to an index in the box's current order, read back from each entry's item
// data; when the id is not listed, SetupSelectionIndex picks entry 0.
void SetupSelectLanguage(HWND dialog, int id) {
    HWND box = LanguageBox(dialog);
    LRESULT count = SendMessageW(box, CB_GETCOUNT, 0, 0);
    std::vector<int> listedIds;
    for (LRESULT i = 0; i < count; ++i) {
        listedIds.push_back(static_cast<int>(SendMessageW(box, CB_GETITEMDATA, i, 0)));
    }
    SendMessageW(box, CB_SETCURSEL, SetupSelectionIndex(listedIds, id), 0);
}

void SetupFillLanguages(HWND dialog) {
    SetupLanguageList list = SetupFindLanguages(SystemOf(dialog));
    HWND box = LanguageBox(dialog);
    for (int id : list.ids) {
        std::wstring name = LoadText(id);
        LRESULT index = SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
        // A negative result is an error code, and such an entry gets no item data.
        if (index >= 0) {
            SendMessageW(box, CB_SETITEMDATA, index, id);
        }
    }
    // The caption changes only when at least one language folder was found.
    if (list.caption) {
        SetWindowTextW(dialog, list.caption->c_str());
    }
    SetupSelectLanguage(dialog, list.selection);
}

void SetItemText(HWND dialog, int item, int stringId) {
    SetDlgItemTextW(dialog, item, LoadText(stringId).c_str());
}

void SetupLaunchInstaller(HWND dialog) {
    HWND box = LanguageBox(dialog);
    LRESULT selected = SendMessageW(box, CB_GETCURSEL, 0, 0);
    // Gives -1 when nothing is selected, which SetupStartInstaller resolves to the English
    // installer.
    int id =
        selected == CB_ERR ? -1 : static_cast<int>(SendMessageW(box, CB_GETITEMDATA, selected, 0));
    // Nothing is reported to the user: a failed start closes the dialog like a successful one.
    SetupStartInstaller(SystemOf(dialog), id);
    EndDialog(dialog, 0);
}

INT_PTR CALLBACK SetupDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        // Must come first, because the calls below reach the SetupSystem through DWLP_USER.
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        SetupCenterWindow(dialog);
        SetupFillLanguages(dialog);
        SetItemText(dialog, IDC_SELECT_LABEL, IDS_SELECT_LANGUAGE);
        SetItemText(dialog, IDOK, IDS_OK);
        SetItemText(dialog, IDCANCEL, IDS_CANCEL);
        // Returning FALSE tells the dialog manager not to set the default keyboard focus.
        return FALSE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            SetupLaunchInstaller(dialog);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, 0);
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    SetupRestrictDllSearch();
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    // Lives on this frame for the whole modal dialog, so the pointer passed as lParam stays valid.
    Win32System system;
    DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_SETUP), nullptr, SetupDialogProc,
                    reinterpret_cast<LPARAM>(&system));
    // The dialog's result is ignored: the launcher exits with 0 after OK and after Cancel.
    return 0;
}
