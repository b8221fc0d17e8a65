// The pictures are compiled into this library by qt_add_resources; this file gives the library a body.
namespace kalvora::resources {
int IconsVersion() {
    return 1;
}
}  // namespace kalvora::resources
