#include "window_main.h"

#include "common/appconfig.h"
#include "common/uitexttable.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {
Window_Main *g_mainWindow = nullptr;
}

Window_Main::Window_Main(QWidget *parent)
    : QWidget(parent)
    , m_home(new QLabel(this))
{
    if (!g_mainWindow)
        g_mainWindow = this;
    auto *layout = new QVBoxLayout(this);
    m_home->setObjectName(QStringLiteral("homePage"));
    m_home->setAlignment(Qt::AlignCenter);
    m_home->setText(uiText(2));
    layout->addWidget(m_home);
    if (const AppConfig *config = AppConfig::instance())
        resize(config->windowSize.value());
}

Window_Main::~Window_Main()
{
    if (g_mainWindow == this)
        g_mainWindow = nullptr;
}

Window_Main *Window_Main::instance()
{
    return g_mainWindow;
}

void Window_Main::startWizard() {}
void Window_Main::enableUpgradePrompt() {}
void Window_Main::startAutoUpdate() {}
void Window_Main::openVideoFile(const QString &) {}
