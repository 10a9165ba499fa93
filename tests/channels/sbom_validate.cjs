// Validates CycloneDX 1.6 JSON documents strictly against the schema the library ships:
//   node sbom_validate.cjs FILE...
// Prints each file's verdict; exits 0 only if every file is valid, 1 if one is not, 2 if the
// validator itself cannot run (a missing optional peer is named, not taken for a valid file).
'use strict';
const fs = require('fs');
const { Validation } = require('@cyclonedx/cyclonedx-library');

// The schema version the documents declare, as the library names its versions.
const kVersion = '1.6';

async function main(files) {
  const validator = new Validation.JsonStrictValidator(kVersion);
  let status = 0;
  for (const file of files) {
    let errors;
    try {
      errors = await validator.validate(fs.readFileSync(file, 'utf8'));
    } catch (error) {
      if (error instanceof Validation.MissingOptionalDependencyError) {
        console.error(`the validator cannot run: ${error.message}`);
        process.exit(2);
      }
      // A document that is not JSON at all.
      errors = String(error);
    }
    if (errors === null) {
      console.log(`${file}: valid`);
    } else {
      console.log(`${file}: invalid: ${JSON.stringify(errors)}`);
      status = 1;
    }
  }
  process.exit(status);
}

main(process.argv.slice(2));
