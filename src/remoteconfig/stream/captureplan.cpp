#include "captureplan.h"

#include "common/uitexttable.h"

#include <QLabel>

namespace {
constexpr int kTextPageName = 2118; // the menu's name of the page
constexpr int kTextScheduleHint = 677; // "Schedule: how to paint"
constexpr int kTextType0 = 681;
constexpr int kTextType1 = 64;
constexpr int kTextType2 = 63;
constexpr int kTextType7 = 2285;
constexpr int kMaxType2Value = 16;
} // namespace

uchar CapturePlan::typeSetFor(const ZKDevInfoRecord &info)
{
    const int b = info.byte(kTypeSetByte);
    uchar set = 0x03;
    if (b >= 1 && b <= kMaxType2Value)
        set |= 0x04;
    if (info.word(kTypeSetWord) & kType7Bit)
        set |= 0x80;
    return set;
}

CapturePlan::CapturePlan(QWidget *parent, const ZKDevInfoRecord &info)
    : WeekSchedulePage(parent, CapturePlanParam::kType, kPageIndex, typeSetFor(info), true,
                       {{0, kTextType0, true},
                        {1, kTextType1, true},
                        {2, kTextType2, bool(typeSetFor(info) & 0x04)},
                        {7, kTextType7, bool(typeSetFor(info) & 0x80)}})
{
    // The schedule pages' hint under the page's own name, so that titles and save messages
    // say "Capture Plan".
    const QString hint = uiText(kTextScheduleHint);
    const qsizetype colon = hint.indexOf(QLatin1Char(':'));
    infoLabel()->setText(colon < 0 ? uiText(kTextPageName) : uiText(kTextPageName) + hint.mid(colon));
}
