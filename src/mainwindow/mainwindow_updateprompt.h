#pragma once

#include "widgets/dialog_base.h"
#include "widgets/widget_dialogbase.h"

#include <QObject>
#include <QPointer>

#include <functional>

class Dialog_Base;

// The user side of the client's self-update: the offer, the download's progress and the hand
// over of a downloaded installer. The client lives on a thread of its own and speaks through
//   signals updateCommandRequest(int) (-1: newer version; 0..100: percent),
//           downloadAppFinishRequest(QString) (a verified installer is ready),
//           downloadAppFailedRequest() (a download failed its check, was removed and the
//                                       operator told),
//   slot    updateOrNotResponse(bool).
class MainWindowUpdatePrompt : public QObject
{
    Q_OBJECT
public:
    static constexpr int kOfferTitle = 1353;
    static constexpr int kProgressTitle = 1666;
    static constexpr int kMissingInstallerText = 2993;

    struct Ops {
        // Runs the offer; true only for Yes.
        std::function<bool(const QString &message)> confirm;
        // Ends the application without the exit question (the window's close()).
        std::function<void()> closeApplication;
        // Tells the operator something (a toast).
        std::function<void(const QString &text)> notify;
        // The parent of the offer and progress frames.
        QWidget *dialogParent = nullptr;
    };

    explicit MainWindowUpdatePrompt(Ops ops, QObject *parent = nullptr);
    ~MainWindowUpdatePrompt() override;

    // The offer's rich text: three UI texts, the last in red.
    static QString offerMessage();

    // Wires a client object with the signals and slot above; false when it has none of them.
    bool connectClient(QObject *client);

    Dialog_Base *progressFrame() const { return m_progress; }
    // True once a verified installer was handed over and the window asked to close.
    bool installerReady() const { return m_installerReady; }
    QString installerPath() const { return m_installerPath; }

signals:
    void updateOrNotRequest(bool update);

public slots:
    void updateCommandResponse(int value);
    void downloadAppFinishResponse(const QString &path);
    void downloadAppFailedResponse();
    void closeUpdateResponse();

private:
    void dropProgressFrame();

    Ops m_ops;
    QPointer<Dialog_Base> m_progress;
    bool m_installerReady = false;
    QString m_installerPath;
};
