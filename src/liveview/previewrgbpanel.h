#pragma once

#include <QFrame>
#include <QPointer>

#include <array>
#include <cstdint>

class PreviewVideoFrame;
class QLabel;
class QPushButton;
class QSlider;
class QSpinBox;
class QToolButton;

// The small pop-up with which the operator adjusts the picture of one live pane on the device:
// colour (hue), brightness, contrast, saturation and sharpness. It only holds the values and
// reports the operator's wishes; its owner reads and writes the pane's colours.
class PreviewRgbPanel : public QFrame
{
    Q_OBJECT
public:
    enum Row { Colour, Brightness, Contrast, Saturation, Sharpness, RowCount };
    static constexpr int kFormMaximum = 63;

    explicit PreviewRgbPanel(QWidget *parent = nullptr);

    // The pane whose picture is adjusted; null until the owner sets it.
    void setTargetPane(PreviewVideoFrame *pane) { m_target = pane; }
    PreviewVideoFrame *targetPane() const { return m_target; }

    // The five slider values as bytes.
    void getValues(uint8_t *colour, uint8_t *brightness, uint8_t *contrast, uint8_t *saturation,
                   uint8_t *sharpness) const;
    // Sets the ranges for the target pane's device and the values, without any request.
    void setValues(uint8_t colour, uint8_t brightness, uint8_t contrast, uint8_t saturation, uint8_t sharpness,
                   int rangeCode);
    // Maximum of the sliders for a device kind and range code; -1 keeps the present one.
    static int maximumFor(int deviceKind, int rangeCode);
    int maximum() const;

    void setInfoText(const QString &text);
    QString infoText() const;

    QSlider *slider(Row row) const { return m_sliders[row]; }
    QSpinBox *spinBox(Row row) const { return m_spins[row]; }
    QToolButton *iconButton(Row row) const { return m_icons[row]; }
    QPushButton *applyButton() const { return m_apply; }
    QPushButton *defaultButton() const { return m_default; }

signals:
    void refreshRgbRequest();
    void resetRgbRequest();

private:
    void setMaximum(int maximum);

    std::array<QToolButton *, RowCount> m_icons{};
    std::array<QSlider *, RowCount> m_sliders{};
    std::array<QSpinBox *, RowCount> m_spins{};
    QLabel *m_info = nullptr;
    QPushButton *m_apply = nullptr;
    QPushButton *m_default = nullptr;
    QPointer<PreviewVideoFrame> m_target;
};
