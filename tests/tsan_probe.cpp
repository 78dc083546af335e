// Checks that ThreadSanitizer, as the tests run it, still sees a race across a
// hand-off: "ordered" writes before posting and must pass clean; "racy" writes
// again after posting, and must be reported.
#include "handoff.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>
#include <cstring>

namespace {

int shared = 0;

class Poster : public QThread
{
public:
    Poster(HandOff *handOff, bool racy)
        : m_handOff(handOff)
        , m_racy(racy)
    {
    }

protected:
    void run() override
    {
        shared = 1;
        m_handOff->post([] {
            // Late enough that the write below has happened.
            QThread::msleep(100);
            std::printf("read %d\n", shared);
            QCoreApplication::quit();
        });
        if (m_racy)
            shared = 2;
    }

private:
    HandOff *m_handOff;
    bool m_racy;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const bool racy = argc > 1 && std::strcmp(argv[1], "racy") == 0;
    Poster poster(new HandOff(&app), racy);
    poster.start();
    const int rc = app.exec();
    poster.wait();
    return rc;
}
