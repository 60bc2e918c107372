/*
 * Builds the product's web and help addresses and hands any address to the desktop's default
 * handler through QDesktopServices.
 */
#include "Product.h"

#include <QCoreApplication>
#include <QDesktopServices>

namespace about {

QUrl ProductWebSiteUrl() {
    return QUrl(QString::fromLatin1(ProductWebSite));
}

QUrl HelpFileUrl() {
    return QUrl::fromLocalFile(QCoreApplication::applicationDirPath() +
                               QStringLiteral("/help.chm"));
}

bool OpenWithShell(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

} // namespace about
