#pragma once
// The older-generation perimeter-and-line page (parameter 566 in its older layout): per channel
// up to four rules, each a line with its A/B sides placed with two presses, or a closed perimeter
// of eight points placed with eight presses, over the channel's live picture.
#include "olderrulepage.h"

#include "protocol/olderrules.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>

struct PeaLineShape
{
    QPoint s, e, m, a, b;
};
// Start, end, midpoint and the two side points on the perpendicular through the midpoint.
PeaLineShape peaLineShape(QPoint start, QPoint end);

using PeaPolygonShape = std::array<QPoint, 8>; // (-1, -1): unset

class PEAPage : public OlderRulePage
{
    Q_OBJECT
public:
    static constexpr int kPageIndex = 30;
    static constexpr int kParamType = orvadex::rec::olderrules::kLineType;
    static constexpr int kTitleText = 1427;
    static constexpr int kTwoWayBits = orvadex::rec::olderrules::TwoWay;
    static constexpr int kSlots = orvadex::rec::olderrules::Slots;
    static constexpr int kSlotSize = orvadex::rec::olderrules::SlotSize;
    static constexpr int kSlotCount = orvadex::rec::olderrules::SlotCount;
    static constexpr int kPerimeterPoints = orvadex::rec::olderrules::SlotPoints;

    PEAPage(QWidget *parent, int channelTotal = 0);
    ~PEAPage() override;

    static std::atomic<bool> peaPreviewActive;

    ComboBox *ruleNumberBox() const { return m_ruleNumber; }
    ComboBox *ruleSwitchBox() const { return m_ruleSwitch; }
    ComboBox *ruleTypeBox() const { return m_ruleType; }
    ComboBox *twoWayBox() const { return m_twoWay; }
    std::optional<PeaLineShape> lineShape(int rule) const;
    std::optional<PeaPolygonShape> polygonShape(int rule) const;
    uint8_t drawnBits() const { return m_drawn; }
    uint8_t pointBits() const { return m_pointBits; }
    uint8_t selectedBits() const;
    bool awaitingFirstPoint() const { return m_awaitFirst; }

public slots:
    void OnComboRuleNumberChanged(int rule);
    void OnComboRuleSwitchChanged(int value);
    void OnComboRuleTypeChanged(int value);
    void OnComboTwoWayChanged(int value);
    void OnClickBtnClear() override;

protected:
    std::atomic<bool> &classPreviewFlag() override { return peaPreviewActive; }
    void initRules() override;
    void showRules(const QByteArray &record) override;
    void storeRules(QByteArray &record) override;
    QString saveRefusal() const override;
    void paintRules(QPainter &painter) override;
    void mousePressed(QPoint at) override;
    PagePreview::StreamChoice previewStream(int channel) const override;

private:
    QPoint toArea(QPoint device) const;
    QPoint toDevice(QPoint area) const;
    void resetPlacement();
    void dropShape(int rule);

    ComboBox *m_ruleNumber = nullptr;
    ComboBox *m_ruleSwitch = nullptr;
    ComboBox *m_ruleType = nullptr;
    ComboBox *m_twoWay = nullptr;

    // GUI thread only.
    uint8_t m_switches = 0;
    uint8_t m_types = 0;
    uint8_t m_drawn = 0;
    uint8_t m_pointBits = 0;
    int m_placing = -1; // the perimeter being placed
    bool m_awaitFirst = true;
    bool m_awaitNext = false;
    QPoint m_first;
    QPoint m_last;
    // The slot bytes of rules shown as the device sent them: written back unchanged while the
    // operator leaves the rule alone, so the pixel round trip cannot move them.
    std::array<std::optional<QByteArray>, kRules> m_deviceSlots;

    mutable std::mutex m_selectionLock; // m_selected, m_twoWayBits
    uint8_t m_selected = 0;
    uint8_t m_twoWayBits = 0;
    mutable std::mutex m_lineLock;
    std::array<std::optional<PeaLineShape>, kRules> m_lines;
    mutable std::mutex m_polygonLock;
    std::array<std::optional<PeaPolygonShape>, kRules> m_polygons;
};
