#include "app/application.h"
#include "app/mainwindow.h"

int main(int argc, char* argv[]) {
    kalvora::Application application(argc, argv);
    TForm1 window;
    window.show();
    return kalvora::Application::exec();
}
