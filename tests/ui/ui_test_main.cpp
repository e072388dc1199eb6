// The window tests run on real widgets on Qt's offscreen platform: no display is needed. One
// application for all of them; both window test programs use this main.

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdio>

#include "core/local_stamp.h"

namespace {

QtMessageHandler previous_handler = nullptr;

// The offscreen platform says at every window that it cannot pass size hints on or raise it;
// nothing to act on.
void DropOffscreenChatter(QtMsgType type, const QMessageLogContext& context, const QString& msg) {
  if (msg.contains(QLatin1String("propagateSizeHints")) ||
      msg.contains(QLatin1String("does not support raise")))
    return;
  if (previous_handler != nullptr) {
    previous_handler(type, context, msg);
  } else {
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, msg)));
  }
}

}  // namespace

int main(int argc, char** argv) {
  previous_handler = qInstallMessageHandler(DropOffscreenChatter);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  kova::PrepareLocalTime();
  return RUN_ALL_TESTS();
}
