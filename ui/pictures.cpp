#include "pictures.h"

#include <QtGlobal>

// Outside any namespace, as Q_INIT_RESOURCE needs.
static void registerPictures()
{
    Q_INIT_RESOURCE(resources);
}

void usePictures()
{
    static const bool registered = (registerPictures(), true);
    Q_UNUSED(registered);
}
