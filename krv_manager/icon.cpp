#include "krv_manager/icon.h"

#include <QByteArray>

namespace krv {

// A blue rounded square with a white K over a gold bar.
const char KRV_ICON_B64[] =
    "iVBORw0KGgoAAAANSUhEUgAAADAAAAAwCAYAAABXAvmHAAACi0lEQVRo3u2aP2gTURzHP0lDU2gRtCBCIwYd46SDg0TcbBepBqTi"
    "oIOFLBpB0EUXqaiD0Cy1ww1SBzNo3WwLupg4uAgVAw4OJzQatIRK/EPaxjp4lxyB3L2c995LxO+We7/83veTd+/3Lvce9LhC7RoS"
    "GbMfSAITwCgQU+ytBCwAOSBfzMbXhQESGfMk8FixYS+litn4vCtAImP2AbPAed1u28gA0sVsvG5fiLQEdLN5HN4m7QuNEejS26ad"
    "GrdTyDLfD9R0u+pQ0WI2vh62PiR1u/GhJDTnwITot95O73Ft33/pg2v74ECYV7d3e/bjlcfy/NwegTGZP5WtcBhmJnd6xh27URJJ"
    "NwpgA4yoALh8fDsH90VdY85MlylVNkXSxZwA0jV+aIizR7e5xlyZW2XZ7KyWKAE4sDfK1Olh15iZxTWevv7ecW7pACPDEeYu7nKN"
    "efbmB/eWvvrKLxVgcCDM0nX36VVe2+Tqg1W2tvz1IQ1AtOKculumtuHTvUwAkYozfucjlWpdMKNCAJGKk579zPtPG3/dV+AAIhXn"
    "5qMKhXc/A+kvcACvipMrVHlYqAbWn7KFDGDZrHFrvhJoTqUAF4wv1H8Fm1MpwIupGDuG+noXQAZE4ABHrq0ohQgcoPKtrhRCyi2k"
    "EkLaHFAFIXUSq4CQXoVkQygpozIhlK0DsiCULmSdQIjKfrXo/y+RRhWz8VDEK+jliXO6fXL4yf22bcqfhYLWfwDdsgG8S0P3qQTN"
    "1+uLtNlacptAmrUAzRHI6XbjQzknQF63Gx/KNwCsTeSUbkcdKGVvfDeqkLXrZ+h2JiDDueHdWkbTXQ5hWB4b+reOGrRAOA97jKFo"
    "H82hFf6Ud9fDHj2v3wg00CfPal5wAAAAAElFTkSuQmCC";

QPixmap krv_pixmap(int size) {
    QPixmap pix;
    pix.loadFromData(QByteArray::fromBase64(QByteArray(KRV_ICON_B64)), "PNG");
    return pix.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

}  // namespace krv
