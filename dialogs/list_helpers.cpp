#include "dialogs/list_helpers.h"

#include "foundation/app_state.h"
#include "foundation/preferences.h"
#include "foundation/seams.h"
#include "foundation/text.h"
#include "foundation/win_helpers.h"

int ShowMessageSlot(UINT flags, int slot) {
    char text[256];
    if (slot > 0 && slot < 14 && g_messageTexts[slot][0])
        CopyText(text, g_messageTexts[slot]);
    else
        LoadMessageString(text, 50000, static_cast<UINT>(slot));
    return g_seams.messageBox(g_mainWindow, text, g_productName[0] ? g_productName : "Hourloom", flags | MB_TASKMODAL);
}

uint32_t RoundBillingTimeWith(uint32_t seconds, uint32_t blockMinutes, uint32_t roundToMinutes, uint32_t* hours,
                              uint32_t* minutes) {
    // A time block of 0 cannot divide anything: bill in whole minutes then.
    const uint64_t block = blockMinutes ? blockMinutes : 1;
    const uint64_t wholeMinutes = seconds / 60u + (seconds % 60u >= 30u ? 1u : 0u);
    uint64_t blocks = wholeMinutes / block;
    const uint64_t rest = wholeMinutes % block;
    // A round-to of 0 counts any partial block, but never adds a block to a
    // duration that fills its blocks exactly.
    if (rest > 0 && rest >= roundToMinutes) ++blocks;
    uint64_t roundedMinutes = blocks * block;
    // The result must fit in 32-bit seconds: drop blocks that would not.
    while (roundedMinutes * 60u > UINT32_MAX) roundedMinutes -= block;
    if (hours) *hours = static_cast<uint32_t>(roundedMinutes / 60u);
    if (minutes) *minutes = static_cast<uint32_t>(roundedMinutes % 60u);
    return static_cast<uint32_t>(roundedMinutes * 60u);
}

uint32_t RoundBillingTime(uint32_t seconds, uint32_t* hours, uint32_t* minutes) {
    return RoundBillingTimeWith(seconds, g_preferences.timeBlockMinutes, g_preferences.roundToMinutes, hours, minutes);
}

uint32_t HoursMinutesToSeconds(uint32_t hours, uint32_t minutes) { return hours * 3600u + minutes * 60u; }

uint32_t SecondsToHoursMinutes(uint32_t seconds, uint32_t* hours, uint32_t* minutes) {
    *hours = seconds / 3600u;
    *minutes = (seconds - *hours * 3600u) / 60u;
    return seconds;
}
