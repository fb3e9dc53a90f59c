#pragma once

#include "filesearchwidget.h"

#include <functional>

// The recordings tab: view recordings in the video folder, opened in the console's file player
// on a double click; a deleted recording takes its picture beside it along.
class VideoSearchWidget : public FileSearchWidget
{
    Q_OBJECT
public:
    explicit VideoSearchWidget(QWidget *parent = nullptr);

    QStringList removeFiles(const QStringList &files) override;
    QStringList searchDirectories() const override;
    QStringList nameFilters() const override;

    // Where a double click sends a recording; the console's file player by default.
    static void setFileOpener(std::function<void(const QString &)> opener);

public slots:
    void openSelectedFile(QString path) override;
    void doMouseClicked(QString path) override;
};
