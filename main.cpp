#include "numberwindow.h"
#include "programstart.h"
#include "urlqueue.h"

int main(int argc, char *argv[])
{
    ProgramStart start(argc, argv);
    UrlQueue qurl(1000);
    NumberWindow window(qurl);
    window.show();
    return start.app().exec();
}
