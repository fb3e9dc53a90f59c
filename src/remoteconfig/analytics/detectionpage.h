#pragma once
// What the pedestrian and face detection pages share: one four-cornered rule drawn over the
// channel's live picture, a size class of the targets in place of the sensitivity, and a size
// reference painted in the picture's top-left corner (parameters 705 and 706, 320 bytes).
#include "analyticsrulepage.h"

#include <atomic>

class DetectionPage : public AnalyticsRulePage
{
    Q_OBJECT
public:
    void initPage() override;

    // The size class the reference is drawn for, -1 none.
    int sizeClass() const { return m_sizeClass.load(); }
    ComboBox *sceneBox() const { return sensitivityBox(); }

public slots:
    void OnComboxSceneChanged(int index);

protected:
    DetectionPage(QWidget *parent, int channelCount, const Layout &layout);

    void fillCodeBox() override;
    void showRules(const QByteArray &record) override;
    void storeRules(QByteArray &record) override;
    // Whether the channel box has a current entry; read by the render thread.
    bool channelChosen() const { return m_channelChosen.load(); }
    void setSizeClass(int sizeClass) { m_sizeClass.store(sizeClass); }

    static Layout detectionLayout(int pageIndex, int type, int function, int titleText, const QString &noSupport);

private:
    void channelEntryChanged();

    std::atomic<int> m_sizeClass{0};
    std::atomic<bool> m_channelChosen{false};
    uint8_t m_ruleType = 0; // byte 27, written back as read
};
