#pragma once
// Entry point for QTest programs of the app and the dialogs:
//
//   class TestSomething : public QObject { Q_OBJECT ... };
//   KALVORA_QTEST_MAIN(TestSomething)
//   #include "test_something.moc"
//
// It creates the program's own application object (kalvora::Application, so an exception that
// escapes an event handler reaches the general error report as in the program) and runs the test
// class with QTest::qExec. Tests run on the offscreen platform unless QT_QPA_PLATFORM says
// otherwise.

#include <QTest>

#include "app/application.h"

#define KALVORA_QTEST_MAIN(TestClass)                         \
    int main(int argc, char** argv) {                         \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) { \
            qputenv("QT_QPA_PLATFORM", "offscreen");          \
        }                                                     \
        kalvora::Application app(argc, argv);                 \
        QTEST_SET_MAIN_SOURCE_PATH                            \
        TestClass test;                                       \
        return QTest::qExec(&test, argc, argv);               \
    }
