#pragma once
// The older-generation area rule page (parameter 568 in its older layout): per channel four
// editable rules, each with up to four rectangles dragged over the live picture and a mask of the
// areas in use; the record's rules 5 to 8 are shown and kept. Kind-4 devices get a reduced form.
#include "olderrulepage.h"

#include "protocol/olderrules.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>

// Left, top, right, bottom in video-area pixels; left -1: no rectangle.
struct OscAreaRect
{
    int left = -1, top = -1, right = -1, bottom = -1;
    bool operator==(const OscAreaRect &o) const = default;
};

class OSCPage : public OlderRulePage
{
    Q_OBJECT
public:
    static constexpr int kPageIndex = 32;
    static constexpr int kParamType = orvadex::rec::olderrules::kAreaType;
    static constexpr int kTitleText = 1417;
    static constexpr int kSceneBits = orvadex::rec::olderrules::Scenes;
    static constexpr int kSensitivity = orvadex::rec::olderrules::Sensitivity;
    static constexpr int kMasks = orvadex::rec::olderrules::AreaMasks;
    static constexpr int kRects = orvadex::rec::olderrules::AreaRects;
    static constexpr int kAllRules = orvadex::rec::olderrules::AreaRules;
    static constexpr int kAreas = orvadex::rec::olderrules::AreasPerRule;
    static constexpr int kEntries = kAllRules * kAreas;
    static constexpr int kDragThreshold = 4;

    OSCPage(QWidget *parent, int channelTotal = 0);
    ~OSCPage() override;

    static std::atomic<bool> oscPreviewActive;

    ComboBox *ruleNumberBox() const { return m_ruleNumber; }
    ComboBox *ruleSwitchBox() const { return m_ruleSwitch; }
    ComboBox *ruleTypeBox() const { return m_ruleType; }
    ComboBox *sceneBox() const { return m_scene; }
    ComboBox *singleSceneBox() const { return m_singleScene; }
    ComboBox *sensitivityBox() const { return m_sensitivityBox; }
    CheckBox *areaBox(int a) const { return a >= 0 && a < kAreas ? m_areaBoxes[size_t(a)] : nullptr; }
    OscAreaRect rect(int entry) const;
    uint8_t presence(int rule) const;
    uint8_t mask(int rule) const;
    uint8_t selection(int rule) const;
    bool dragArmed() const { return m_dragArmed.load(); }

public slots:
    void OnComboRuleNumberChanged(int rule);
    void OnComboRuleSwitchChanged(int value);
    void OnComboRuleTypeChanged(int value);
    void OnComboSceneChanged(int value);
    void OnClickBtnClear() override;
    void onAreaClicked();

protected:
    std::atomic<bool> &classPreviewFlag() override { return oscPreviewActive; }
    void initRules() override;
    void showRules(const QByteArray &record) override;
    void storeRules(QByteArray &record) override;
    void paintRules(QPainter &painter) override;
    void mousePressed(QPoint at) override;
    void mouseMoved(QPoint at) override;
    void mouseReleased(QPoint at) override;
    PagePreview::StreamChoice previewStream(int channel) const override;

private:
    uint8_t areaChecks() const;
    void setAreaChecks(uint8_t bits);
    bool camera() const { return deviceKind == 4; }

    ComboBox *m_ruleNumber = nullptr;
    ComboBox *m_ruleSwitch = nullptr;
    ComboBox *m_ruleType = nullptr;
    ComboBox *m_scene = nullptr;
    QLabel *m_sceneLabel = nullptr;
    ComboBox *m_sensitivityBox = nullptr;
    ComboBox *m_singleScene = nullptr;
    std::array<CheckBox *, kAreas> m_areaBoxes{};

    // GUI thread only.
    int m_rule = 0;
    uint8_t m_switches = 0;
    uint8_t m_types = 0;
    uint8_t m_scenes = 0;
    std::atomic<bool> m_dragArmed{false}; // read by the render thread
    bool m_dragMoved = false;
    bool m_dragPosted = false;
    // The entries as the device sent them, written back while their rectangle stays as shown.
    std::array<std::optional<std::array<int16_t, 4>>, kEntries> m_deviceEntries;

    mutable std::mutex m_areaLock;
    std::array<OscAreaRect, kEntries> m_rects;
    std::array<uint8_t, kAllRules> m_presence{};
    std::array<uint8_t, kAllRules> m_masks{};
    std::array<uint8_t, kAllRules> m_selection{};
    mutable std::mutex m_dragLock;
    QPoint m_dragStart;
    QPoint m_dragEnd;
};
