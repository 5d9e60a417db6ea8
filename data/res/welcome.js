// The program opens this page as welcome.html?<information page address>?<random number>#<where
// songs come from>; the information page (when there is one) is shown below the greeting, the
// random number keeping caches out of the way. The line about the service is only ever text.
'use strict';

document.addEventListener('DOMContentLoaded', function () {
    var service = document.getElementById('service');
    try {
        service.textContent = decodeURIComponent(window.location.hash.substring(1));
    } catch (e) {
        service.textContent = '';
    }
    var address = window.location.search.substring(1);
    if (/^https?:\/\//i.test(address)) {
        var frame = document.getElementById('info');
        frame.src = address;
        frame.classList.remove('hidden');
    }
});
