#pragma once
// The face detection page: the area in which the device detects faces on a channel, with the
// square of the chosen face size over the live picture (parameter 706).
#include "detectionpage.h"

#include "protocol/detectionparams.h"

class FaceDetection : public DetectionPage
{
    Q_OBJECT
public:
    static constexpr int kParamType = orvadex::rec::PedestrianDetectionParam::kFaceType;
    static constexpr int kItemSize = orvadex::rec::PedestrianDetectionParam::kSize;
    static constexpr int kPageIndex = 63;

    FaceDetection(QWidget *parent, int channelCount = 0);

    static std::atomic<bool> facePreviewActive;

protected:
    std::atomic<bool> &classPreviewFlag() override { return facePreviewActive; }
    void showRules(const QByteArray &record) override;
    void paintExtras(QPainter &painter) override;
};
