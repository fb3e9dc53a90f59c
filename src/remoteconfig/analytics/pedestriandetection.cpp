/*
 * Configures the shared detection page for pedestrian detection and, once a channel is chosen,
 * outlines the boxes of the current size class in red.
 */
#include "pedestriandetection.h"

#include "analyticsgeometry.h"

#include "remoteconfig/analyticsfunctions.h"

#include "protocol/detectionparams.h"

#include <QPainter>
#include <QPen>

std::atomic<bool> PedestrianDetection::pedestrianPreviewActive{false};

PedestrianDetection::PedestrianDetection(QWidget *parent, int channelCount)
    : DetectionPage(parent, channelCount,
                    detectionLayout(kPageIndex, orvadex::rec::PedestrianDetectionParam::kPedestrianType, Analytics::Pedestrian, 2278,
                                    QStringLiteral("All Channel isn't Sopport Pedestrian Detection !")))
{
}

void PedestrianDetection::paintExtras(QPainter &painter)
{
    if (!channelChosen())
        return;
    const auto boxes = AnalyticsGeometry::sizeBoxes(sizeClass(), areaSize());
    painter.setPen(QPen(QColor::fromRgba(RuleOverlay::kRed), 1.0));
    painter.setBrush(Qt::NoBrush);
    // A one-pixel pen makes drawRect cover one pixel more than the given size, so a 40-pixel box
    // is passed as 39; null boxes are skipped.
    for (const QRect &box : boxes)
        if (!box.isNull())
            painter.drawRect(box.x(), box.y(), box.width() - 1, box.height() - 1);
}
