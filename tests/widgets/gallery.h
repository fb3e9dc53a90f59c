#pragma once

#include "gallerypictures.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

// One picture of the gallery: a widget made fresh, shown offscreen with the application style
// sheet and saved as <build>/gallery/<name>.png. Adding a widget to the gallery is one line in a
// gallery table: {"name", [] { return new MyWidget; }}.
struct GalleryEntry {
    QString name;
    std::function<QWidget *()> make;
    // Optional: runs once the widget is shown (hover, focus, opened popups ...).
    std::function<void(QWidget *)> afterShow = {};
};

// Applies the style sheet and the English texts once.
void prepareGallery();
// Grabs a shown entry's widget and saves the picture as the entry's gallery file; returns it.
QImage saveGalleryPicture(const GalleryEntry &entry, QWidget *shown);
// True when the picture shows more than one colour (something was drawn).
bool galleryPictureHasContent(const QImage &image);
