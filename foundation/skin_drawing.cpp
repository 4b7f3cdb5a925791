/*
 * Draws whole bitmaps by selecting each one into a temporary memory DC compatible with the target
 * DC, then copying it from that DC's origin. SelectedBitmap holds the selection for one call: its
 * constructor selects the bitmap and reads its size, Check tells the user when selection failed,
 * and its destructor puts the previous object back before deleting the DC.
 */
#include "foundation/skin_drawing.h"

#include "foundation/seams.h"

namespace {

// A memory DC holding the bitmap for the length of one blit.
class SelectedBitmap {
public:
    SelectedBitmap(HDC dc, HBITMAP bitmap) : memory_(CreateCompatibleDC(dc)) {
        if (!memory_ || !bitmap) return;
        HGDIOBJ old = SelectObject(memory_, bitmap);
        // old_ stays null when the DC, the bitmap or the selection fails, and that null is exactly
        // what Check tests.
        if (old && old != HGDI_ERROR) old_ = old;
        // When the size cannot be read, it stays zero and the blit covers no pixels.
        if (!GetObjectA(bitmap, sizeof info_, &info_)) ZeroMemory(&info_, sizeof info_);
    }
    ~SelectedBitmap() {
        // Selecting the previous object back releases the bitmap before the DC is deleted.
        if (old_) SelectObject(memory_, old_);
        if (memory_) DeleteDC(memory_);
    }
    SelectedBitmap(const SelectedBitmap&) = delete;
    SelectedBitmap& operator=(const SelectedBitmap&) = delete;

    // False (after telling the user) when the bitmap could not be selected.
    bool Check() const {
        if (old_) return true;
        g_seams.messageBox(nullptr, "Select Object failed: out of memory?", "Error Selecting Bitmap!", MB_OK);
        return false;
    }
    HDC dc() const { return memory_; }
    const BITMAP& info() const { return info_; }

private:
    HDC memory_;
    HGDIOBJ old_ = nullptr;
    BITMAP info_ = {};
};

}  // namespace

BOOL DrawBitmap(HDC dc, int x, int y, HBITMAP bitmap, DWORD rop) {
    SelectedBitmap source(dc, bitmap);
    if (!source.Check()) return 0;
    return BitBlt(dc, x, y, source.info().bmWidth, source.info().bmHeight, source.dc(), 0, 0, rop);
}

BOOL DrawBitmapStretched(HDC dc, int x, int y, HBITMAP bitmap, DWORD rop, int width, int height) {
    SelectedBitmap source(dc, bitmap);
    if (!source.Check()) return 0;
    SetStretchBltMode(dc, COLORONCOLOR);
    return StretchBlt(dc, x, y, width, height, source.dc(), 0, 0, source.info().bmWidth, source.info().bmHeight,
                      rop);
}
