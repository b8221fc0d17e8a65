# The product's own facts, once for every program and the package: config/kalvora_config.h.in and
# config/service_paths.h.in take them into C++, packaging/ into the package and its files. The version
# is project()'s; host and contact address are cache variables (top-level CMakeLists.txt).
set(KALVORA_PRODUCT_NAME "Kalvora")
# The product's name in addresses, queries, folders and program names.
set(KALVORA_PRODUCT_ID "kalvora")
set(KALVORA_MAKER_NAME "Zembrit")
set(KALVORA_MAKER_FULL_NAME "Zembrit Software")
set(KALVORA_COPYRIGHT_YEAR "2026")
# The application's id: the reverse of the maker's domain, then the product. The launcher entry, the
# icon and the metainfo are named after it so that software centres can tie them together.
set(KALVORA_APP_ID "example.${KALVORA_PRODUCT_ID}.${KALVORA_PRODUCT_NAME}")
set(KALVORA_SERVICE_PROGRAM "${KALVORA_PRODUCT_ID}-service")
# What the service sends registries as its User-Agent. Its number is the agent's own, not the
# program's version: registries have always seen this text, so it stays as it is.
set(KALVORA_SERVICE_USER_AGENT "${KALVORA_SERVICE_PROGRAM}/1.0")
