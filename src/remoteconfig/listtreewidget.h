#pragma once
// The configuration dialog's menu: ten group headers, each over a container that the dialog
// fills with page buttons. Containers start collapsed; the dialog opens and closes them.
#include <QFont>
#include <QWidget>

#include <array>
#include <cstdint>

class QPushButton;
class QVBoxLayout;

class ListTreeWidget : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kGroups = 10;
    static constexpr int kHeaderHeight = 32;
    static constexpr int kCaptureGroup = 2;
    static constexpr uint8_t kModelWithoutCapture = 50;

    explicit ListTreeWidget(QWidget *parent = nullptr);

    void setHeaderFont(const QFont &font);
    void setHeaderIconSize(const QSize &size);
    void setContainerObjectName(const QString &name);
    void setGroupVisible(unsigned index, bool visible);
    void setDeviceModel(uint8_t model);
    uint8_t deviceModel() const { return m_model; }

    std::array<QPushButton *, kGroups> headers{};
    std::array<QWidget *, kGroups> containers{};
    std::array<QVBoxLayout *, kGroups> layouts{};

private:
    uint8_t m_model = 0;
};
