#pragma once
// The crossing statistics page: the line across which the device counts objects or people on a
// channel, drawn over its live picture by pressing, dragging and releasing (parameter 707).
// A line counting objects is fixed by the release; one counting people is drawn anew by each
// drag until it is saved.
#include "analyticsrulepage.h"
#include "lineruleeditor.h"

#include "protocol/detectionparams.h"

class CrossingStatistics : public AnalyticsRulePage
{
    Q_OBJECT
public:
    static constexpr int kParamType = orvadex::rec::CrossingStatisticsParam::kType;
    static constexpr int kItemSize = orvadex::rec::CrossingStatisticsParam::kSize;
    static constexpr int kPageIndex = 64;

    CrossingStatistics(QWidget *parent, int channelCount = 0);

    void initPage() override;

    LineRuleEditor &lineEditor() { return m_lines; }
    // Bit r: line r+1 counts people.
    uint8_t objectTypes() const;

    static std::atomic<bool> crossingPreviewActive;

protected:
    std::atomic<bool> &classPreviewFlag() override { return crossingPreviewActive; }
    void fillCodeBox() override;
    void showRules(const QByteArray &record) override;
    void storeRules(QByteArray &record) override;
    void mousePressed(QPoint at) override;
    void mouseMoved(QPoint at, Qt::MouseButtons buttons) override;
    void mouseReleased(QPoint at) override;
    void clearRules() override;
    void deleteSelectedRule() override;
    bool rulesValid() const override { return true; }
    int channelWithBadRule() const override { return -1; }

private:
    void apply(const LineRuleEditor::Outcome &outcome);

    LineRuleEditor m_lines;
    uint8_t m_highTypeBits = 0; // bits of byte 27 beyond the four lines, kept as read
};
