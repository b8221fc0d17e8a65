// Checks the service's OpenAPI document and the answers the tests receive.
//
//   node check.mjs document OPENAPI.json
//       validates the document against the OpenAPI schema of its version; exit 0 when valid.
//   node check.mjs answers OPENAPI.json
//       reads one answer a line on stdin, {"method", "path", "status", "contentType", "body"},
//       and writes one line for each: "ok", or "error: " and why it does not match the document.
//       An application/x-ndjson body is checked line by line against the response's schema; a
//       path the document does not name must answer 404 with its error object.
import { readFileSync } from "node:fs";
import { createInterface } from "node:readline";
import { Validator } from "@seriousme/openapi-schema-validator";
import Ajv2020 from "ajv/dist/2020.js";
import addFormats from "ajv-formats";

const [mode, file] = process.argv.slice(2);
if (!file || (mode !== "document" && mode !== "answers")) {
  console.error("usage: node check.mjs document|answers OPENAPI.json");
  process.exit(2);
}
const documentText = readFileSync(file, "utf8");
const doc = JSON.parse(documentText);

if (mode === "document") {
  const validator = new Validator();
  const result = await validator.validate(JSON.parse(documentText));
  if (!result.valid || validator.version !== "3.1") {
    console.error(`not a valid OpenAPI 3.1 document (version ${validator.version}):`);
    console.error(JSON.stringify(result.errors, null, 2));
    process.exit(1);
  }
  console.log(`valid OpenAPI ${validator.version} document`);
  process.exit(0);
}

const ajv = new Ajv2020({ strict: false, allErrors: true });
addFormats(ajv);
ajv.addSchema(doc, "openapi.json");

const escape = (segment) => segment.replaceAll("~", "~0").replaceAll("/", "~1");
const validators = new Map();

// The operation for a concrete path, by the document's path templates.
function findPath(path) {
  for (const template of Object.keys(doc.paths)) {
    const pattern = "^" + template.split(/\{[^}]+\}/).map((part) => part.replace(/[.*+?^$()|[\]\\]/g, "\\$&")).join("[^/]+") + "$";
    if (new RegExp(pattern).test(path)) return template;
  }
  return null;
}

// Follows a "#/..." reference to [object, pointer segments].
function follow(object, segments) {
  while (object && typeof object.$ref === "string") {
    segments = object.$ref.replace(/^#\//, "").split("/").map((s) => s.replaceAll("~1", "/").replaceAll("~0", "~"));
    object = segments.reduce((node, key) => node?.[key], doc);
  }
  return [object, segments];
}

function check(answer) {
  const template = findPath(answer.path);
  if (!template) {
    // A path the document does not name is answered 404 with the error object.
    if (answer.status !== 404) return `no path of the document matches ${answer.path}, yet it answered ${answer.status}`;
    const validate = ajv.compile({ $ref: "openapi.json#/components/schemas/Error" });
    return validate(JSON.parse(answer.body)) ? null : ajv.errorsText(validate.errors);
  }
  const method = answer.method.toLowerCase() === "head" ? "get" : answer.method.toLowerCase();
  const operation = doc.paths[template][method];
  if (!operation) {
    // A method the path does not offer must be refused with 405.
    return answer.status === 405 ? null : `${answer.method} ${template} is not in the document, yet answered ${answer.status}`;
  }
  const status = String(answer.status);
  const key = status in operation.responses ? status : "default" in operation.responses ? "default" : null;
  if (!key) return `status ${status} is not documented for ${answer.method} ${template}`;
  const [response, at] = follow(operation.responses[key], ["paths", template, method, "responses", key]);
  const mediaType = (answer.contentType || "").split(";")[0].trim().toLowerCase();
  if (!response.content) return answer.body === "" ? null : `status ${status} has no documented body`;
  if (!(mediaType in response.content)) return `content type ${mediaType} is not documented for status ${status}`;
  if (answer.method.toUpperCase() === "HEAD") return null;
  const pointer = "#/" + [...at, "content", mediaType, "schema"].map(escape).join("/");
  if (!validators.has(pointer)) validators.set(pointer, ajv.compile({ $ref: "openapi.json" + pointer }));
  const validate = validators.get(pointer);
  let values;
  try {
    values = mediaType === "application/x-ndjson"
      ? answer.body.split("\n").filter((line) => line !== "").map((line) => JSON.parse(line))
      : [JSON.parse(answer.body)];
  } catch (error) {
    return `the body is not JSON: ${error.message}`;
  }
  for (const [index, value] of values.entries()) {
    if (!validate(value)) {
      const where = values.length > 1 || mediaType === "application/x-ndjson" ? `line ${index + 1}: ` : "";
      return where + ajv.errorsText(validate.errors) + ` in ${JSON.stringify(value)}`;
    }
  }
  return null;
}

const lines = createInterface({ input: process.stdin });
for await (const line of lines) {
  let result;
  try {
    result = check(JSON.parse(line));
  } catch (error) {
    result = `cannot check: ${error.message}`;
  }
  process.stdout.write(result === null ? "ok\n" : `error: ${result.replaceAll("\n", " ")}\n`);
}
