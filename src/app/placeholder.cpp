// The main window arrives with the next step; this keeps the library non-empty.
namespace app_placeholder {
int Unused() { return 0; }
}  // namespace app_placeholder
