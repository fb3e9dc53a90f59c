// Shows the window shell as the console composes it: a main window with the home page, a few
// pages and the bottom area, for looking at it and for moving it by its title bar under X11.
// Not run by CTest.
#include "shelltestsupport.h"

#include "common/model_servicelocator.h"
#include "mainwindow/widget_controlpanel.h"
#include "mainwindow/widget_statusbar.h"
#include "mainwindow/widget_statuswidget.h"
#include "mainwindow/widget_tabwidget.h"
#include "mainwindow/widget_titlebar.h"
#include "mainwindow/window_base.h"
#include "mainwindow/zkdockwidget.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QStandardItemModel>
#include <QTextStream>
#include <QTimer>
#include <QVBoxLayout>

// Builds the window first, then the pages, then the bottom area, which is placed by hand and not
// by a layout. The event loop runs until the window asks to be closed.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    initShellTestEnvironment();
    QFile sheet(QStringLiteral(":/qss/res/gray1/Quillmar_gray1.qss"));
    // If the sheet cannot be opened, the demo runs on with the default style.
    if (sheet.open(QIODevice::ReadOnly))
        app.setStyleSheet(QString::fromUtf8(sheet.readAll()));

    // Declared after the application, so it is destroyed before it, along with the objects that
    // have it as parent.
    Window_Base main;
    Window_Base::setMainWindow(&main);
    main.show1024768Response();
    main.move(40, 30);

    auto *home = new Widget_ControlPanel(&main);
    home->setObjectName(QStringLiteral("controlpanel"));
    main.pageList() << home;
    main.showPage(home, QIcon(Model_ServiceLocator::iconPath(QStringLiteral("mainview"))), uiText(910));
    for (const char *kind : {"log", "file", "account"}) {
        auto *page = new FakePage(QLatin1String(kind));
        auto *layout = new QVBoxLayout(page);
        layout->addWidget(new QLabel(QStringLiteral("Page ") + QLatin1String(kind)));
        main.pageList() << page;
        main.showPage(page, QIcon(), QLatin1String(kind));
    }
    // Shown once more after the loop, so that the home page and not the last page added is the
    // current one at the start.
    main.showPage(home, QIcon(), uiText(910));

    auto *alarms = new QStandardItemModel(0, 8, &main);
    auto *bar = new Widget_StatusBar(false, true);
    auto *lists = new Widget_StatusWidget(&main);
    lists->setModels(alarms, nullptr);
    auto *dock = new ZkDockWidget(&main);
    dock->setObjectName(QStringLiteral("alarm"));
    dock->setTopWidget(bar);
    dock->setBodyWidget(lists);
    lists->hide();
    // Sets the dock's rectangle from the window's size and the bar's collapsed state, shows the
    // lists only while the bar is expanded, and raises the dock above the pages. It runs once
    // after the window is shown and again at each HideClicked.
    auto place = [&main, dock, bar, lists] {
        dock->setGeometry(ZkDockWidget::dockRect(main.size(), bar->isCollapsed()));
        lists->setVisible(!bar->isCollapsed());
        dock->raise();
    };
    QObject::connect(bar, &Widget_StatusBar::HideClicked, &main, place);
    QObject::connect(&main, &Window_Base::closeWindowRequest, &app, &QApplication::quit);
    main.show();
    place();

    // Prints where the window is each second, so a script can follow it.
    QTimer report;
    QObject::connect(&report, &QTimer::timeout, [&main] {
        QTextStream out(stdout);
        out << "window " << main.x() << ' ' << main.y() << ' ' << main.width() << ' ' << main.height();
        for (Window_Base *w : Window_Base::windows())
            out << " | " << (w->isSecondary() ? "secondary " : "main ") << w->x() << ' ' << w->y() << " tabs "
                << w->tabBar()->count();
        // Ends the line and flushes it, so a script reading through a pipe gets each report at
        // once.
        out << Qt::endl;
    });
    report.start(1000);
    return app.exec();
}
