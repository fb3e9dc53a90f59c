#pragma once

#include "device/session/model_alarms.h"

#include <functional>

class QWidget;

// Alarm pop-ups as frameless dialog frames around a live picture of the channel. The live
// picture comes from the content factory that the live view installs; until then the frame
// holds an empty picture area of the same size. Pop-ups come in front and stay above, but leave
// the keyboard with the window the operator is typing into.
class ZKAlarmPopupWindowHost : public ZKAlarmPopupHost
{
public:
    static constexpr int kContentWidth = 400;
    static constexpr int kContentHeight = 300;
    // The title's room: the window's width less the close button on either side.
    static constexpr int kTitleWidth = kContentWidth - 80;
    using ContentFactory = std::function<QWidget *(ZKGroupChannel *channel)>;

    static ZKAlarmPopupWindowHost *instance();
    static void setContentFactory(ContentFactory factory);
    // Gives the alarm list its pop-up windows.
    static void install(Model_Alarms *alarms);

    int openDialogCount() const override;
    QRect screenGeometry(QObject *mainWindow) const override;
    QRect workingDialogGeometry() const override;
    QObject *createPopup(ZKGroupChannel *channel, const QString &title) override;
    void activate(QObject *popup) override;
    bool isVisible(QObject *popup) const override;
    QRect rect(QObject *popup) const override;
    void setGeometry(QObject *popup, const QRect &geometry) override;
    void move(QObject *popup, const QPoint &position) override;
    void show(QObject *popup) override;
    void close(QObject *popup) override;
};
