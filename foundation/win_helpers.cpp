#include "foundation/win_helpers.h"

#include <exdisp.h>
#include <oleauto.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "foundation/app_state.h"
#include "foundation/seams.h"
#include "foundation/text.h"

namespace {
HINSTANCE ResourceModule() { return g_instance ? g_instance : GetModuleHandleA(nullptr); }

// Closes a Win32 file handle on every path.
class FileHandle {
public:
    explicit FileHandle(HANDLE h) : h_(h) {}
    ~FileHandle() { if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_); }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    HANDLE get() const { return h_; }
    bool valid() const { return h_ != INVALID_HANDLE_VALUE; }
private:
    HANDLE h_;
};

class ScreenDc {
public:
    ScreenDc() : dc_(GetDC(nullptr)) {}
    ~ScreenDc() { if (dc_) ReleaseDC(nullptr, dc_); }
    ScreenDc(const ScreenDc&) = delete;
    ScreenDc& operator=(const ScreenDc&) = delete;
    HDC get() const { return dc_; }
private:
    HDC dc_;
};

bool ReadExactly(HANDLE file, void* buffer, DWORD count) {
    DWORD read = 0;
    return ReadFile(file, buffer, count, &read, nullptr) && read == count;
}
}  // namespace

void LoadMessageString(char* buffer, UINT base, UINT index) {
    buffer[0] = '\0';
    if (LoadStringA(ResourceModule(), base + index, buffer, 256) <= 0) buffer[0] = '\0';
}

const char* LoadResourceString(UINT id) {
    static char shared[1024];
    if (LoadStringA(ResourceModule(), id, shared, sizeof shared) <= 0) shared[0] = '\0';
    return shared;
}

void GetItemText(HWND dialog, int control, char* buffer) {
    buffer[0] = '\0';
    GetDlgItemTextA(dialog, control, buffer, 255);
}

void SetItemText(HWND dialog, int control, const char* text) { SetDlgItemTextA(dialog, control, text); }

int ShowMessage(UINT flags, const char* format, ...) {
    char text[260];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return g_seams.messageBox(g_mainWindow, text, g_productName, flags | MB_TASKMODAL);
}

const char* ProductName() { return g_productName[0] ? g_productName : "Hourloom"; }

std::string SystemErrorText(DWORD error) {
    char text[512] = "";
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                   sizeof text - 1, nullptr);
    std::string words = text;
    while (!words.empty() && (words.back() == '\r' || words.back() == '\n' || words.back() == ' ')) words.pop_back();
    if (words.empty()) words = "Error " + std::to_string(error) + ".";
    return words;
}

int ShowMessageSlot(UINT flags, int slot) {
    char text[256];
    if (slot > 0 && slot < 14 && g_messageTexts[slot][0])
        CopyText(text, g_messageTexts[slot]);
    else
        LoadMessageString(text, 50000, static_cast<UINT>(slot));
    return g_seams.messageBox(g_mainWindow, text, ProductName(), flags | MB_TASKMODAL);
}


uint64_t GetMilliseconds() { return g_seams.monotonicMs(); }

void ExitProgram() { g_seams.exitProcess(1); }

HBITMAP LoadBitmapFile(const char* path) {
    FileHandle file(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file.valid()) return nullptr;
    DWORD size = GetFileSize(file.get(), nullptr);
    BITMAPFILEHEADER header;
    if (size == INVALID_FILE_SIZE || size < sizeof header + sizeof(BITMAPINFOHEADER)) return nullptr;
    if (!ReadExactly(file.get(), &header, sizeof header)) return nullptr;
    // Check the file before trusting its offsets: "BM", and the pixel bits
    // after a whole info header and inside the file.
    if (header.bfType != 0x4D42 || header.bfOffBits < sizeof header + sizeof(BITMAPINFOHEADER) ||
        header.bfOffBits >= size)
        return nullptr;

    std::vector<unsigned char> info(header.bfOffBits - sizeof header, 0);
    std::vector<unsigned char> bits(size - header.bfOffBits, 0);
    if (!ReadExactly(file.get(), info.data(), static_cast<DWORD>(info.size())) ||
        !ReadExactly(file.get(), bits.data(), static_cast<DWORD>(bits.size())))
        return nullptr;
    auto* bih = reinterpret_cast<BITMAPINFOHEADER*>(info.data());
    if (bih->biSize < sizeof(BITMAPINFOHEADER) || bih->biSize > info.size() || bih->biWidth <= 0 ||
        bih->biHeight == 0 || bih->biPlanes != 1)
        return nullptr;
    // The pixel rows must all be in the file (rows are padded to 4 bytes).
    uint64_t rowBytes = ((uint64_t(bih->biWidth) * bih->biBitCount + 31) / 32) * 4;
    uint64_t height = bih->biHeight < 0 ? -int64_t(bih->biHeight) : bih->biHeight;
    if (bih->biCompression == BI_RGB && rowBytes * height > bits.size()) return nullptr;

    ScreenDc screen;
    if (!screen.get()) return nullptr;
    return CreateDIBitmap(screen.get(), bih, CBM_INIT, bits.data(), reinterpret_cast<BITMAPINFO*>(info.data()),
                          DIB_RGB_COLORS);
}

void OpenWebPage(const char* address) {
    if (FAILED(CoInitialize(nullptr))) return;
    static const CLSID kBrowserClass = {0x0002DF01, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
    static const IID kBrowserApp = {0x0002DF05, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
    IWebBrowserApp* browser = nullptr;
    if (SUCCEEDED(CoCreateInstance(kBrowserClass, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, kBrowserApp,
                                   reinterpret_cast<void**>(&browser))) &&
        browser) {
        wchar_t wide[257] = {};
        MultiByteToWideChar(CP_ACP, 0, address, -1, wide, 256);
        BSTR url = SysAllocString(wide);
        BSTR headers = SysAllocString(L"Content-Type: text/html\r\n");
        VARIANT empty, headerVariant;
        VariantInit(&empty);
        VariantInit(&headerVariant);
        headerVariant.vt = VT_BSTR;
        headerVariant.bstrVal = headers;
        if (url && headers && SUCCEEDED(browser->Navigate(url, &empty, &empty, &empty, &headerVariant)))
            browser->put_Visible(VARIANT_TRUE);
        SysFreeString(url);
        SysFreeString(headers);
        browser->Release();
    }
    CoUninitialize();
}
