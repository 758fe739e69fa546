#include "shared/components/overlay/toast_controller.h"

// Providers declared in the header, defined once here.
namespace korvella {

extern const NotifierProvider<ToastController> toastProvider =
    NotifierProvider<ToastController>(ProviderOptions{.name = "toast"});

} // namespace korvella
