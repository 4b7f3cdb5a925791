#include "foundation/figures.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/preferences.h"

namespace {

constexpr int64_t kMinutesPerHour = 60;
constexpr int64_t kCentsPerUnit = 100;

// a / b rounded to the nearest whole number, halves away from zero (b > 0).
int64_t RoundedQuotient(int64_t a, int64_t b) {
    return a >= 0 ? (a + b / 2) / b : -((-a + b / 2) / b);
}

}  // namespace

int64_t BillingCents(uint32_t hours, uint32_t minutes, int32_t rate) {
    const int64_t totalMinutes = static_cast<int64_t>(hours) * kMinutesPerHour + minutes;
    return RoundedQuotient(totalMinutes * rate * kCentsPerUnit, kMinutesPerHour);
}

std::string FormatAmount(int64_t cents) {
    const bool negative = cents < 0;
    const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(cents) : static_cast<uint64_t>(cents);
    const uint64_t whole = magnitude / kCentsPerUnit;
    char text[48];
    if (whole)
        snprintf(text, sizeof text, "%s%llu.%02u", negative ? "-" : "", static_cast<unsigned long long>(whole),
                 static_cast<unsigned>(magnitude % kCentsPerUnit));
    else
        snprintf(text, sizeof text, "%s.%02u", negative ? "-" : "", static_cast<unsigned>(magnitude % kCentsPerUnit));
    return text;
}

int64_t ParseAmount(const char* text) {
    if (!text) return 0;
    const char* p = text;
    while (*p == ' ') ++p;
    const bool negative = *p == '-';
    if (negative) ++p;
    int64_t whole = 0;
    while (*p >= '0' && *p <= '9') whole = whole * 10 + (*p++ - '0');
    int64_t fraction = 0;
    if (*p == '.') {
        ++p;
        for (int digits = 0; digits < 2; ++digits) {
            fraction *= 10;
            if (*p >= '0' && *p <= '9') fraction += *p++ - '0';
        }
    }
    const int64_t cents = whole * kCentsPerUnit + fraction;
    return negative ? -cents : cents;
}

std::string FormatWorkTime(uint64_t minutes, bool decimal) {
    const unsigned long long hours = minutes / kMinutesPerHour;
    const unsigned rest = static_cast<unsigned>(minutes % kMinutesPerHour);
    char text[48];
    if (decimal) {
        // 59 minutes give .98, never a full hour, so the hours stay as they are.
        const unsigned hundredths = (rest * 100 + kMinutesPerHour / 2) / kMinutesPerHour;
        snprintf(text, sizeof text, "%llu.%02u", hours, hundredths);
    } else {
        snprintf(text, sizeof text, "%lluh %02um", hours, rest);
    }
    return text;
}

uint64_t ParseWorkTime(const char* text, bool decimal) {
    if (!text) return 0;
    char* end = nullptr;
    const uint64_t hours = strtoull(text, &end, 10);
    uint64_t minutes = 0;
    if (decimal) {
        if (*end == '.') {
            unsigned hundredths = 0;
            const char* p = end + 1;
            for (int digits = 0; digits < 2; ++digits) {
                hundredths *= 10;
                if (*p >= '0' && *p <= '9') hundredths += static_cast<unsigned>(*p++ - '0');
            }
            minutes = (hundredths * kMinutesPerHour + 50) / 100;
        }
    } else if (const char* h = strchr(text, 'h')) {
        minutes = strtoull(h + 1, nullptr, 10);
    }
    return hours * kMinutesPerHour + minutes;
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
