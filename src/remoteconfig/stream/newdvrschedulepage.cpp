/*
 * Configures the shared week schedule page for the parameter WeekScheduleParam::kType, with type 0
 * as its one paintable type, and sets its title.
 */
#include "newdvrschedulepage.h"

#include "common/uitexttable.h"

#include <QLabel>

namespace {
constexpr int kTextPage = 677;
constexpr int kNewDVRSchedulePageTextType0 = 746;
constexpr uchar kTypeSet = 0x01;
} // namespace

NewDVRSchedulePage::NewDVRSchedulePage(QWidget *parent)
    : WeekSchedulePage(parent, WeekScheduleParam::kType, kPageIndex, kTypeSet, false, {{0, kNewDVRSchedulePageTextType0, true}})
{
    infoLabel()->setText(uiText(kTextPage));
}
