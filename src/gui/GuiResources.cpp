#include <QtGlobal>

// The pictures are compiled into this static library; its resource initialiser has to be
// referenced explicitly or the linker drops it.
void InitKavorenGuiResources()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(KavorenImages);
        return true;
    }();
    Q_UNUSED(done);
}
