#pragma once
// The analysis schedule page: per channel, the week on which a recorder runs its analytics
// (parameter 585), painted with one type.
#include "weekschedulepage.h"

class NewDVRSchedulePage : public WeekSchedulePage
{
    Q_OBJECT
public:
    static constexpr int kPageIndex = 33;

    explicit NewDVRSchedulePage(QWidget *parent);
};
