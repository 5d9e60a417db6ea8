// The menu strip: each button sends "MENU" with its name; the program switches the page.
'use strict';

// The program names the button of the page on view in the variable "currentmenu", also when the
// page was reached some other way than by the strip.
document.addEventListener('DOMContentLoaded', function () {
    var buttons = document.querySelectorAll('nav.menu button');

    function mark(name) {
        buttons.forEach(function (button) {
            button.classList.toggle('current', button.getAttribute('data-menu') === name);
        });
    }

    buttons.forEach(function (button) {
        button.addEventListener('click', function () {
            var name = button.getAttribute('data-menu');
            // Options opens a dialog; the page shown stays the current one.
            if (name !== 'OPTIONS') {
                mark(name);
            }
            Movie.command('MENU', name);
        });
    });
    Movie.connect(function (name, value) {
        if (name === 'currentmenu') {
            mark(String(value));
        }
    });
});
