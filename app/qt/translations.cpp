// Qt's Portuguese translations.
#include "app/qt/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

// Loads each catalogue from Qt's own translations folder independently, so one that fails to load
// does not stop the other.
bool viewerInstallTranslations() {
  QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Portugal));
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  bool any = false;
  // Translators installed later are asked first: European Portuguese over Brazilian.
  for (const char *name : {"qtbase_pt_BR", "qt_pt_PT"}) {
    // The application object owns the translator, which must outlive this call because installing
    // it does not copy it.
    auto *translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(QString::fromLatin1(name), folder)) {
      QCoreApplication::installTranslator(translator);
      any = true;
    } else {
      delete translator;
    }
  }
  return any;
}
