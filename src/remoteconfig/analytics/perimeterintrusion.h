#pragma once
// Perimeter intrusion: up to four four-cornered areas per channel, each with the direction in
// which crossing its edges raises the alarm (parameter 703).
#include "analyticsrulepage.h"

class PerimeterIntrusion : public AnalyticsRulePage
{
    Q_OBJECT
public:
    static constexpr int kPageIndex = 55;

    PerimeterIntrusion(QWidget *parent, int channelCount);
    // Stops a preview still running, so the class's previewing flag ends with it.
    ~PerimeterIntrusion() override;

    static std::atomic<bool> perimeterPreviewActive;
    static Layout recordLayout();

protected:
    std::atomic<bool> &classPreviewFlag() override { return perimeterPreviewActive; }
};
