#pragma once
// The pedestrian detection page: the area in which the device detects people on a channel, with
// the two boxes of the chosen person size over the live picture (parameter 705).
#include "detectionpage.h"

#include "protocol/detectionparams.h"

class PedestrianDetection : public DetectionPage
{
    Q_OBJECT
public:
    static constexpr int kParamType = orvadex::rec::PedestrianDetectionParam::kPedestrianType;
    static constexpr int kItemSize = orvadex::rec::PedestrianDetectionParam::kSize;
    static constexpr int kPageIndex = 62;

    PedestrianDetection(QWidget *parent, int channelCount = 0);

    static std::atomic<bool> pedestrianPreviewActive;

protected:
    std::atomic<bool> &classPreviewFlag() override { return pedestrianPreviewActive; }
    void paintExtras(QPainter &painter) override;
};
