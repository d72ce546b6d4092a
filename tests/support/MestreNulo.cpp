// A library that looks like a Firebird client but whose
// fb_get_master_interface gives no master interface: for the tests of a
// client library that is not one.
extern "C" __attribute__((visibility("default"))) void* fb_get_master_interface() { return nullptr; }
