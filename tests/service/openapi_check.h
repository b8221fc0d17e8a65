#pragma once
// The service's OpenAPI document checked by a real validator: tools/openapi/check.mjs under node
// (its packages installed by scripts/install-deps.sh), run once per test program and fed every
// answer the tests receive.

#include <cstdint>
#include <string>
#include <string_view>

namespace kalvora::test {

struct ApiAnswer;

// Where the checked-in document is.
std::string OpenApiDocumentPath();

// The document (service/http/openapi.json) against the OpenAPI 3.1 schema: empty when valid,
// else the validator's report.
std::string OpenApiDocumentProblems();

// Empty when `answer` to `method` `path` matches the document (status documented for the
// operation, content type documented for the status, body valid against its schema, each line of
// an NDJSON body against the line schema), else why not.
std::string OpenApiAnswerProblems(std::string_view method, std::string_view path, const ApiAnswer& answer);

}  // namespace kalvora::test
