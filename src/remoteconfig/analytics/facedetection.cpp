#include "facedetection.h"

#include "analyticsgeometry.h"

#include "remoteconfig/analyticsfunctions.h"

#include "protocol/detectionparams.h"

#include <QPainter>
#include <QPen>

namespace fd = orvadex::rec::FaceDetectionParam;

std::atomic<bool> FaceDetection::facePreviewActive{false};

FaceDetection::FaceDetection(QWidget *parent, int channelCount)
    : DetectionPage(parent, channelCount,
                    detectionLayout(kPageIndex, fd::kFaceType, Analytics::Face, 2280,
                                    QStringLiteral("All Channel isn't Sopport Face Detection !")))
{
}

void FaceDetection::showRules(const QByteArray &record)
{
    // The face size as the device holds it; a size beyond the list draws no square.
    setSizeClass(uint8_t(record.at(fd::Scene)));
    DetectionPage::showRules(record);
}

void FaceDetection::paintExtras(QPainter &painter)
{
    if (!channelChosen())
        return;
    const int side = AnalyticsGeometry::faceSquareSide(sizeClass());
    if (side <= 0)
        return;
    painter.setPen(QPen(QColor::fromRgba(RuleOverlay::kRed), 1.0));
    painter.setBrush(Qt::NoBrush);
    // An outline side pixels wide and high from (1, 1).
    painter.drawRect(1, 1, side - 1, side - 1);
}
