// A program linked without any of the release binary's hardening, for checking that the hardening
// check notices each missing property.
int main() {
  return 0;
}
