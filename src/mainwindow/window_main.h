#pragma once

#include <QWidget>

class QLabel;

// The console's main window.
class Window_Main : public QWidget
{
    Q_OBJECT
public:
    explicit Window_Main(QWidget *parent = nullptr);
    ~Window_Main() override;

    // The first main window constructed; null before.
    static Window_Main *instance();

    void startWizard();
    void enableUpgradePrompt();
    void startAutoUpdate();
    static void openVideoFile(const QString &path);

private:
    QLabel *m_home;
};
