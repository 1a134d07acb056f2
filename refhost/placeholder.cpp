// Placeholder until the reference host lands.
namespace refhost {
int placeholder() {
  return 0;
}
}  // namespace refhost
