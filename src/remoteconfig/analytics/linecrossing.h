#pragma once
// The line crossing page: up to four tripwire lines per channel, each with its crossing
// direction, drawn over the channel's live picture by pressing at the start, dragging and
// releasing at the end (parameter 566).
#include "analyticsrulepage.h"
#include "lineruleeditor.h"

#include "protocol/detectionparams.h"

class LineCrossing : public AnalyticsRulePage
{
    Q_OBJECT
public:
    static constexpr int kParamType = orvadex::rec::LineCrossingParam::kType;
    static constexpr int kItemSize = orvadex::rec::LineCrossingParam::kSize;
    static constexpr int kPageIndex = 57;

    LineCrossing(QWidget *parent, int channelCount = 0);

    LineRuleEditor &lineEditor() { return m_lines; }

    static std::atomic<bool> lineCrossingPreviewActive;

protected:
    std::atomic<bool> &classPreviewFlag() override { return lineCrossingPreviewActive; }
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
};
