#pragma once
// Stationary object: up to four four-cornered areas per channel where an object left behind or
// taken away raises the alarm, each with its object type (parameter 568).
#include "analyticsrulepage.h"

class StationaryObject : public AnalyticsRulePage
{
    Q_OBJECT
public:
    static constexpr int kPageIndex = 56;

    StationaryObject(QWidget *parent, int channelCount);
    // Stops a preview still running, so the class's previewing flag ends with it.
    ~StationaryObject() override;

    static std::atomic<bool> stationaryPreviewActive;
    static Layout recordLayout();

protected:
    std::atomic<bool> &classPreviewFlag() override { return stationaryPreviewActive; }
    void fillCodeBox() override;
};
